 select * from V_CSJIFEN where 1=1 order by FInterID DESC 
