select * from V_FUKUAN where FInterID=0
