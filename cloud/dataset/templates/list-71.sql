 select * from V_FUKUAN where 1=1  order by FDate Desc,FInterID Desc 
